#pragma once

#include "settings/credentialstore.h"
#include "settings/storedsettings.h"
#include "wsclient/transport.h"

#include <string>

// The credential store of the window and its dialogs: the one a test put in place, else the platform's.
CredentialStore &windowCredentialStore();

// How the window reaches a server: the connection settings' authorities, client certificate and key,
// reply limit and whole-exchange limit, and on macOS and Windows the system's HTTP proxy for the
// address (elsewhere libcurl takes the proxy from the environment).
TransportOptions windowTransportOptions(const std::string &address, const ConnectionSettings &connection,
                                        const std::string &keyPassphrase);
