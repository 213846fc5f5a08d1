#pragma once

#include "settings/credentialstore.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// An in-memory credential store that records what it is asked and can be told to fail.
class FakeCredentialStore : public CredentialStore {
public:
  std::map<std::string, std::string> passwords;
  std::vector<std::string> accountsRead;
  bool failing = false;
  CredentialFailure failure = CredentialFailure::NoAnswer; // how it fails
  bool asksUser = false;                                   // what mayAskUser() says
  std::function<void()> onWrite;                           // called as a write begins

  std::optional<std::string> readPassword(const std::string &account) override {
    accountsRead.push_back(account);
    if (failing)
      throw CredentialStoreError(failure, "fake store: locked");
    const auto found = passwords.find(account);
    return found == passwords.end() ? std::nullopt : std::optional<std::string>(found->second);
  }

  void writePassword(const std::string &account, const std::string &password) override {
    if (onWrite)
      onWrite();
    if (failing)
      throw CredentialStoreError(failure, "fake store: locked");
    passwords[account] = password;
  }

  void deletePassword(const std::string &account) override {
    if (failing)
      throw CredentialStoreError(failure, "fake store: locked");
    passwords.erase(account);
  }

  bool mayAskUser() const override { return asksUser; }
};
