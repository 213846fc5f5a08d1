// orvws_core gathers the Qt-free libraries of the tool; this file only gives the archive a member.
namespace orvws {
int coreLibraryMarker = 0;
}
