// What `orvws run` connects with: the command line, a profile, the settings file, the credential store.
#include "batch/runconnection.h"

#include "batch/timelimits.h"
#include "common/printable.h"
#include "profiles/profilefile.h"
#include "profiles/profilesecrets.h"
#include "settings/storedsettings.h"

#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>

// Gathers what is needed to reach one server: address, user, password, codes, language, API key
// and transport. The main server comes from a profile when one is named, else from the command
// line over the saved settings; the server of --against comes from its profile through the same
// function with primary false. markLiveByAddress works on a finished connection, as it needs the
// final address, and must run before liveRefusal is asked. serverLabel then names the connection
// in messages.
ServerConnection mainConnection(const RunOptions &options, CredentialStore &store, const std::string &home) {
  // With a profile the settings file of the window plays no part: what is not given comes from the
  // profile alone.
  if (options.profile)
    return profileConnection(profileNamed(profilesFilePath(home), *options.profile), options, store, true);
  ServerConnection c;
  std::optional<StoredSettings> stored;
  // The settings are read only when at least one of these five is missing, so a fully specified
  // command line does not depend on them here.
  const bool needStored = !options.address || !options.user || !options.firm || !options.period || !options.passwordEnv;
  // The store is handed over only when the saved user is wanted; a user from the command line must
  // not be paired with the saved user's password.
  if (needStored)
    stored = readStoredSettings(home, options.user ? nullptr : &store);
  c.address = options.address ? *options.address : stored ? stored->address : std::string();
  c.user = options.user ? *options.user : stored && stored->userName ? *stored->userName : std::string();
  // The variable wins, then the password saved with the settings, but only for the saved user,
  // then the store's entry for the user chosen above. When none has one, the password stays empty.
  if (options.passwordEnv)
    c.password = fromEnvironment(*options.passwordEnv);
  else if (!options.user && stored && stored->password)
    c.password = *stored->password;
  else if (auto fromStore = store.readPassword(c.user))
    c.password = *fromStore;
  c.firm = options.firm ? *options.firm : stored ? stored->firmCode : std::string();
  c.period = options.period ? *options.period : stored ? stored->periodCode : std::string();
  c.lang = options.lang;
  // parseOptions refuses both forms of the key together, so this choice drops nothing that was
  // given.
  c.apiKey = options.apiKeyEnv ? fromEnvironment(*options.apiKeyEnv) : options.apiKey;
  c.transport = transportOptions(options, store, home);
  return c;
}

ServerConnection profileConnection(const Profile &profile, const RunOptions &options, CredentialStore &store,
                                   bool primary) {
  ServerConnection c;
  c.profileName = profile.name;
  c.live = profile.live;
  const std::string quotedName = "\"" + printableText(profile.name, 100) + "\"";
  // The primary test keeps the --address of the main server from redirecting the --against side,
  // which would compare a server with itself.
  c.address = primary && options.address ? *options.address : profile.address;
  if (c.address.empty())
    throw std::runtime_error("profile " + quotedName + " has no address");
  c.user = primary && options.user ? *options.user : profile.userName;
  if (primary && options.passwordEnv) {
    c.password = fromEnvironment(*options.passwordEnv);
  } else if (!primary && options.againstPasswordEnv) {
    c.password = fromEnvironment(*options.againstPasswordEnv);
  } else {
    std::optional<std::string> stored;
    try {
      stored = readProfileSecret(store, profile.name, ProfileSecret::Password);
    } catch (const std::exception &failure) {
      // A store that fails is turned into an error that names the option to use instead, which
      // differs between the two sides.
      throw std::runtime_error("the password of profile " + quotedName + " cannot be read from the credential store (" +
                               failure.what() + ")" +
                               (primary ? "; give --password-env VAR" : "; give --against-password-env VAR"));
    }
    // Here the store could be read but has no entry for the profile, so the advice also includes
    // storing one.
    if (!stored)
      throw std::runtime_error("profile " + quotedName + " has no stored password; " +
                               (primary ? "give --password-env VAR" : "give --against-password-env VAR") +
                               ", or store one with " + "orvws profile add " + printableText(profile.name, 100) +
                               " --replace --password-env VAR ...");
    c.password = *stored;
  }
  // Firm and period are taken from the command line for both sides, so one --firm=2 compares the
  // same firm on two servers.
  c.firm = options.firm ? *options.firm : profile.firmCode;
  c.period = options.period ? *options.period : profile.periodCode;
  // langGiven tells an explicit --lang from the default: for a profile with "en", no option gives
  // "en", while --lang tr gives "tr".
  c.lang = options.langGiven || profile.lang.empty() ? options.lang : profile.lang;
  if (primary && options.apiKeyEnv) {
    c.apiKey = fromEnvironment(*options.apiKeyEnv);
  } else if (primary && !options.apiKey.empty()) {
    c.apiKey = options.apiKey;
  } else {
    try {
      c.apiKey = readProfileSecret(store, profile.name, ProfileSecret::ApiKey).value_or(std::string());
    } catch (const std::exception &) {
      // the password came from the same store a moment ago; a key that cannot be read now is sent empty
    }
  }

  TransportOptions &t = c.transport;
  const bool ownTls = primary && (options.caFile || options.certFile || options.keyFile);
  t.caFile = primary && options.caFile ? *options.caFile : profile.caFile;
  // Certificate and key are replaced as a pair. With only --cert given the key path becomes empty,
  // instead of joining the new certificate to the profile's key.
  if (ownTls && (options.certFile || options.keyFile)) {
    t.clientCertFile = options.certFile.value_or(std::string());
    t.clientKeyFile = options.keyFile.value_or(std::string());
  } else {
    t.clientCertFile = profile.clientCertFile;
    t.clientKeyFile = profile.clientKeyFile;
  }
  if (primary && options.keyPassEnv) {
    // Otherwise the stored passphrase is looked up only when the profile's own certificate is
    // used, since it belongs to that key.
    t.clientKeyPassphrase = fromEnvironment(*options.keyPassEnv);
  } else if (!t.clientCertFile.empty() && !(primary && (options.certFile || options.keyFile))) {
    try {
      t.clientKeyPassphrase =
          readProfileSecret(store, profile.name, ProfileSecret::KeyPassphrase).value_or(std::string());
    } catch (const std::exception &) {
      // an encrypted key then fails with its own description
    }
  }
  // MiB to bytes: 512 << 20 is 536870912. The cast comes before the shift, so that large limits
  // are not computed in a narrower type.
  t.maxReplyBytes = static_cast<size_t>(options.maxReplyMb.value_or(profile.maxReplyMb)) << 20;
  t.deadlineMs = exchangeLimitMs(options.timeoutSeconds, profile.timeLimitSeconds);
  return c;
}

void markLiveByAddress(ServerConnection &connection, const std::vector<Profile> &profiles) {
  // A profile marked live itself returns here with liveProfileName empty, so liveRefusal adds no
  // remark on the address.
  if (connection.live)
    return;
  // The mark is only ever set here, never cleared: no match leaves the connection as it was.
  if (const Profile *live = liveProfileAt(profiles, connection.address)) {
    connection.live = true;
    connection.liveProfileName = live->name;
  }
}

std::string serverLabel(const ServerConnection &connection) {
  if (connection.profileName.empty())
    return connection.address;
  // The name is made printable and cut for messages; the address is shown as it stands.
  return "profile \"" + printableText(connection.profileName, 100) + "\" (" + connection.address + ")";
}
