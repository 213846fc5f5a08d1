#pragma once

#include "batch/runoptions.h"
#include "profiles/profile.h"
#include "settings/credentialstore.h"
#include "wsclient/transport.h"

#include <string>
#include <vector>

// Where and as whom one server of `orvws run` is reached.
struct ServerConnection {
  std::string profileName; // empty: the settings file of the window
  bool live = false;
  std::string liveProfileName; // when live through its address: the live profile that has that address
  std::string address, user, password, firm, period, lang, apiKey;
  TransportOptions transport;
};

// The server of --profile, or without it the settings file and the credential store, with what the
// command line gives taking precedence. The profiles and the settings file lie in the home folder.
ServerConnection mainConnection(const RunOptions &options, CredentialStore &store, const std::string &home);

// The server of a profile. For the main side (primary) every connection option of the command line
// wins over the profile; for the --against side only those that are the same on both servers do
// (--firm, --period, --lang, --max-reply-mb, --timeout), as the address, the user and the secrets
// are that server's own. Throws std::runtime_error when the profile's password is neither given nor
// stored.
ServerConnection profileConnection(const Profile &profile, const RunOptions &options, CredentialStore &store,
                                   bool primary);

// Marks the connection live when its address names the server of a live profile (sameServerAddress):
// what is run against decides, whichever profile or settings file gave the rest.
void markLiveByAddress(ServerConnection &connection, const std::vector<Profile> &profiles);

// "profile NAME (address)" or the address alone, for messages.
std::string serverLabel(const ServerConnection &connection);
