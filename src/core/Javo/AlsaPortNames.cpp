/*
 * Lists the ports of the ALSA sequencer and uses that listing to rename MIDI devices after their
 * client. The renaming works purely on the listing it is given and opens no sequencer itself, so
 * an empty listing leaves all names unchanged.
 */
#include "core/Javo/AlsaPortNames.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace javo {
namespace {

// "client-port" as JUCE writes it.
std::optional<std::pair<int, int>> parseIdentifier(const std::string& identifier)
{
    const auto dash = identifier.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    int client = 0, port = 0;
    const char* begin = identifier.data();
    const char* end = begin + identifier.size();
    const auto first = std::from_chars(begin, begin + dash, client);
    const auto second = std::from_chars(begin + dash + 1, end, port);
    // Both numbers must fill their side of the dash completely: "128-0" gives 128 and 0, while
    // "128-0a" is refused because parsing stops before the a.
    if (first.ec != std::errc() || first.ptr != begin + dash || second.ec != std::errc() || second.ptr != end)
        return std::nullopt;
    return std::pair{client, port};
}

} // namespace

std::vector<AlsaSequencerPort> listAlsaSequencerPorts()
{
    std::vector<AlsaSequencerPort> listing;
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0 || seq == nullptr)
        return listing;
    snd_seq_client_info_t* clientInfo = nullptr;
    snd_seq_port_info_t* portInfo = nullptr;
    snd_seq_client_info_malloc(&clientInfo);
    snd_seq_port_info_malloc(&portInfo);
    // The query moves on to the next id above the one set, so -1 makes it start at client 0. The
    // port query below is reset to -1 for each client for the same reason.
    snd_seq_client_info_set_client(clientInfo, -1);
    while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
        const int client = snd_seq_client_info_get_client(clientInfo);
        const std::string name = snd_seq_client_info_get_name(clientInfo);
        snd_seq_port_info_set_client(portInfo, client);
        snd_seq_port_info_set_port(portInfo, -1);
        while (snd_seq_query_next_port(seq, portInfo) >= 0) {
            const unsigned caps = snd_seq_port_info_get_capability(portInfo);
            listing.push_back({client, snd_seq_port_info_get_port(portInfo), name,
                               (caps & SND_SEQ_PORT_CAP_SUBS_READ) != 0, (caps & SND_SEQ_PORT_CAP_SUBS_WRITE) != 0});
        }
    }
    snd_seq_port_info_free(portInfo);
    snd_seq_client_info_free(clientInfo);
    snd_seq_close(seq);
    return listing;
}

std::vector<MidiPortInfo> nameBySequencerClient(std::vector<MidiPortInfo> devices,
                                                const std::vector<AlsaSequencerPort>& listing, bool inputs)
{
    const auto offers = [inputs](const AlsaSequencerPort& p) { return inputs ? p.readable : p.writable; };
    for (auto& device : devices) {
        const auto address = parseIdentifier(device.identifier);
        if (!address)
            continue;
        // The port must exist in the wanted direction; a device absent from the listing keeps its
        // name.
        const auto self = std::find_if(listing.begin(), listing.end(), [&](const AlsaSequencerPort& p) {
            return p.client == address->first && p.port == address->second && offers(p);
        });
        if (self == listing.end())
            continue;
        // Only ports of the wanted direction count. A client with one readable and two writable
        // ports renames its input but neither output, which would otherwise share one name.
        const auto ofClient = std::count_if(listing.begin(), listing.end(), [&](const AlsaSequencerPort& p) {
            return p.client == address->first && offers(p);
        });
        if (ofClient == 1)
            device.name = self->clientName;
    }
    return devices;
}

} // namespace javo
