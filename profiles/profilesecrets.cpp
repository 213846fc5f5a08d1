/*
 * Turns a profile name and a kind of secret into an account name, and reads, writes and deletes
 * credential store entries under it. Reading, writing and moving all get the name from one
 * function, so a change to its wording or to the Turkish labels would leave entries stored earlier
 * unfound.
 */
#include "profiles/profilesecrets.h"

#include <exception>

namespace {
// The move walks this list, so a kind added to the enum must be added here too, or it stays behind
// under the old name.
constexpr ProfileSecret kAll[] = {ProfileSecret::Password, ProfileSecret::KeyPassphrase, ProfileSecret::ApiKey};

const char *secretLabel(ProfileSecret secret) {
  switch (secret) {
  case ProfileSecret::Password:
    return "parola";
  case ProfileSecret::KeyPassphrase:
    return "anahtar parolası";
  case ProfileSecret::ApiKey:
    return "API anahtarı";
  }
  return "parola";
}

// For problem texts; unlike the Turkish labels, these are no part of an account name.
const char *englishLabel(ProfileSecret secret) {
  switch (secret) {
  case ProfileSecret::Password:
    return "password";
  case ProfileSecret::KeyPassphrase:
    return "key passphrase";
  case ProfileSecret::ApiKey:
    return "API key";
  }
  return "password";
}
} // namespace

std::string profileSecretAccount(const std::string &profileName, ProfileSecret secret) {
  return "profil " + profileName + ": " + secretLabel(secret);
}

std::optional<std::string> readProfileSecret(CredentialStore &store, const std::string &profileName,
                                             ProfileSecret secret) {
  return store.readPassword(profileSecretAccount(profileName, secret));
}

void writeProfileSecret(CredentialStore &store, const std::string &profileName, ProfileSecret secret,
                        const std::string &value) {
  const std::string account = profileSecretAccount(profileName, secret);
  if (value.empty())
    store.deletePassword(account);
  else
    store.writePassword(account, value);
}

std::string moveProfileSecrets(CredentialStore &store, const std::string &profileName, const std::string &newName) {
  std::string problems;
  for (const ProfileSecret secret : kAll) {
    // Caught inside the loop, so that one failing secret does not keep the others from being
    // handled; the problems are joined with "; ".
    try {
      const auto value = readProfileSecret(store, profileName, secret);
      if (!value)
        continue;
      // Written under the new name before the old entry is deleted: if the write throws, the
      // secret is still under the old one.
      if (!newName.empty())
        writeProfileSecret(store, newName, secret, *value);
      store.deletePassword(profileSecretAccount(profileName, secret));
    } catch (const std::exception &failure) {
      problems += std::string(problems.empty() ? "" : "; ") + "the " + englishLabel(secret) + " of profile \"" +
                  profileName + "\" could not be " + (newName.empty() ? "removed" : "moved") + ": " + failure.what();
    }
  }
  return problems;
}
