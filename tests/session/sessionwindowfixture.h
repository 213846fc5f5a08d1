#pragma once

// What the window's session tests share: selecting a template, the status line's colour, a responder
// of two replies, and a window logged in at a responder.
#include "app/wstest.h"
#include "tests/support/core/rawserver.h"
#include "tests/support/gui/windowfixture.h"

#include <QString>

#include <memory>
#include <string>

void select(WindowUnderTest &w, const QString &text);
QString styleColour(const WindowUnderTest &w);
// A responder that answers the session address with one reply and every service with another.
RawServer::Handler envelopeServer(std::string loginReply, std::string serviceReply);
// A window logged in at the responder, codes filled in and the customer listing selected.
std::unique_ptr<WindowUnderTest> windowLoggedInOn(WindowFixture &fixture, const RawServer &server);
