#pragma once

#include "settings/credentialstore.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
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
  // readPasswordLater keeps its questions until answerLater(), as a keyring being unlocked does.
  bool answersLater = false;
  std::vector<std::pair<std::string, std::function<void(const PasswordAnswer &)>>> questions;

  std::optional<std::string> readPassword(const std::string &account) override {
    accountsRead.push_back(account);
    if (failing)
      throw CredentialStoreError(failure, "fake store: locked");
    const auto found = passwords.find(account);
    return found == passwords.end() ? std::nullopt : std::optional<std::string>(found->second);
  }

  void readPasswordLater(const std::string &account, std::function<void(const PasswordAnswer &)> answer) override {
    if (!answersLater)
      return CredentialStore::readPasswordLater(account, std::move(answer));
    questions.emplace_back(account, std::move(answer));
  }

  // Answers the kept questions as the store is now: from its passwords, or with its failure.
  void answerLater() {
    auto asked = std::move(questions);
    questions.clear();
    for (auto &[account, answer] : asked)
      CredentialStore::readPasswordLater(account, std::move(answer));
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
