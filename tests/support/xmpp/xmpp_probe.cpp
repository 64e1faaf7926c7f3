// Tries a room's chat group the way any account of the IM server could, around the platform:
// looks for it in the room list, enters it and posts into it. Exits 0 when every attempt was
// refused, 1 when any got through, 2 on bad usage or when the account cannot log in.
//
//   xmpp_probe PORT USER GROUP_ID [MUC_DOMAIN] < password
#include <iostream>
#include <string>

#include "RawXmppClient.h"

using xmpptest::RawXmppClient;
using xmpptest::ReceivedStanza;

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::cerr << "usage: xmpp_probe PORT USER GROUP_ID [MUC_DOMAIN] < password\n";
        return 2;
    }
    const int port = std::stoi(argv[1]);
    const std::string user = argv[2];
    const std::string groupId = argv[3];
    const std::string mucDomain = argc == 5 ? argv[4] : "conference.localhost";
    std::string password;
    std::getline(std::cin, password);

    RawXmppClient probe(port, user, password);
    if (!probe.connected()) {
        std::cerr << "xmpp_probe: " << user << " could not log in\n";
        return 2;
    }
    const std::string room = groupId + "@" + mucDomain;
    bool gotThrough = false;

    const auto items = probe.query("<iq type='get' id='items' to='" + mucDomain +
                                       "'><query xmlns='http://jabber.org/protocol/disco#items'/>"
                                       "</iq>",
                                   "items");
    const bool listed = items && items->xml.find(room) != std::string::npos;
    gotThrough = gotThrough || listed;
    std::cout << "listed: " << (listed ? "yes" : "no") << "\n";

    const std::string occupant = room + "/" + user;
    probe.send("<presence to='" + occupant +
               "'><x xmlns='http://jabber.org/protocol/muc'><history maxstanzas='0'/></x>"
               "</presence>");
    const auto entered = probe.waitFor([&](const ReceivedStanza& stanza) {
        return stanza.name == "presence" && stanza.from == occupant;
    });
    const bool joined = entered && entered->type != "error";
    gotThrough = gotThrough || joined;
    std::cout << "join: "
              << (joined ? "accepted"
                         : "refused (" + (entered ? entered->errorCondition : "no answer") + ")")
              << "\n";

    probe.send("<message type='groupchat' id='probe' to='" + room +
               "'><body>probe</body><custom xmlns='urn:vantrel:imcore:custom:0'><desc>chat</desc>"
               "<data>{\"userId\":\"70001\",\"userNick\":\"probe\",\"content\":\"probe\"}</data>"
               "</custom></message>");
    const auto answer = probe.waitFor([](const ReceivedStanza& stanza) {
        return stanza.name == "message" && stanza.id == "probe";
    });
    // The group echoes a message it passed on to its sender; an error means it refused it.
    const bool posted = answer && answer->type != "error";
    gotThrough = gotThrough || posted;
    std::cout << "post: "
              << (posted ? "passed on"
                         : "refused (" + (answer ? answer->errorCondition : "no answer") + ")")
              << "\n";
    return gotThrough ? 1 : 0;
}
