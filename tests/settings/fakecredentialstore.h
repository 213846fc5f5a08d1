#pragma once

#include "settings/credentialstore.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// An in-memory credential store that records what it is asked and can be told to fail.
class FakeCredentialStore : public CredentialStore {
public:
  std::map<std::string, std::string> passwords;
  std::vector<std::string> accountsRead;
  bool failing = false;

  std::optional<std::string> readPassword(const std::string &account) override {
    accountsRead.push_back(account);
    if (failing)
      throw std::runtime_error("fake store: locked");
    const auto found = passwords.find(account);
    return found == passwords.end() ? std::nullopt : std::optional<std::string>(found->second);
  }

  void writePassword(const std::string &account, const std::string &password) override {
    if (failing)
      throw std::runtime_error("fake store: locked");
    passwords[account] = password;
  }
};
