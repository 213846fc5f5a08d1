#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One server the user works with: a customer's test or live system. The password, the client key's
// passphrase and the API key are not part of it: they live in the credential store (profilesecrets.h).
struct Profile {
  std::string name;
  std::string address; // base address, ending with "/"
  std::string userName;
  std::string firmCode;
  std::string periodCode;
  std::string lang = "tr";
  std::string caFile;         // extra authorities (PEM)
  std::string clientCertFile; // client certificate (PEM)
  std::string clientKeyFile;  // its private key (PEM)
  int maxReplyMb = 512;
  std::optional<int> timeLimitSeconds; // none: each side keeps its own default
  std::string colour;                  // "#rrggbb", or empty for none
  bool live = false;                   // a production server ("canlı"): writing services ask first

  bool operator==(const Profile &) const = default;
};

// A fault in what a profile or its file was asked to hold; what() is one English line.
class ProfileError : public std::runtime_error {
public:
  explicit ProfileError(const std::string &what, std::string turkish = {})
      : std::runtime_error(what), turkish_(std::move(turkish)) {}
  // The same for the window, in Turkish; empty when there is only the English line.
  const std::string &turkish() const { return turkish_; }

private:
  std::string turkish_;
};

// Why a name cannot name a profile (empty, longer than 64 characters, blanks around it, a control
// character, not UTF-8, or "DEFAULT", which the file format reserves); empty when it can.
std::string profileNameProblem(std::string_view name);

// "#rrggbb" (lower case) for "#rgb", "#rrggbb" or a colour name (Turkish or English: kırmızı/red,
// turuncu/orange, sarı/yellow, yeşil/green, mavi/blue, mor/purple, gri/grey); an empty text for an
// empty one; nothing for anything else.
std::optional<std::string> normalisedColour(std::string_view colour);

// The colour a window shows for the profile: its own, else red for a live one, else none.
std::string shownColour(const Profile &profile);

// True when the address carries a password in its user information ("http://demo:SECRET@host/"): the
// profile file holds no secret, so such an address is refused.
bool addressHoldsPassword(std::string_view address);
// The address with that password masked, for printing: "http://demo:***@host/"; any other address as
// it is.
std::string addressWithPasswordMasked(std::string_view address);

// The profile of that name; nullptr when there is none.
const Profile *findProfile(const std::vector<Profile> &profiles, std::string_view name);
Profile *findProfile(std::vector<Profile> &profiles, std::string_view name);

// The first live profile whose address names the same server as `address` (see sameServerAddress);
// nullptr when none does.
const Profile *liveProfileAt(const std::vector<Profile> &profiles, std::string_view address);
