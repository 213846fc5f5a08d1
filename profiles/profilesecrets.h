#pragma once

#include "settings/credentialstore.h"

#include <optional>
#include <string>

// The secrets of a profile, kept in the credential store under accounts that name the profile, so that
// two profiles with the same user name keep their own passwords.
enum class ProfileSecret { Password, KeyPassphrase, ApiKey };

// "profil NAME: parola", "profil NAME: anahtar parolası", "profil NAME: API anahtarı".
std::string profileSecretAccount(const std::string &profileName, ProfileSecret secret);

// The stored secret; nothing when there is none. Throws CredentialStoreError when the store fails.
std::optional<std::string> readProfileSecret(CredentialStore &store, const std::string &profileName,
                                             ProfileSecret secret);
// Stores the secret; an empty one removes the entry. Throws CredentialStoreError.
void writeProfileSecret(CredentialStore &store, const std::string &profileName, ProfileSecret secret,
                        const std::string &value);
// Every secret of the profile moved to the new name (a rename) or removed (newName empty). A secret
// that could not be moved or removed is reported in the returned text (English); empty when all went.
std::string moveProfileSecrets(CredentialStore &store, const std::string &profileName, const std::string &newName);
