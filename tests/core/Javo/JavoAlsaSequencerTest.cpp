// The controller's protocol through real ALSA sequencer ports: a client of
// this test plays the controller (client name "Quorvane Javo", one port
// both ways, named as a USB device's port is), and the product's devices
// find, open and use it. Needs the kernel's sequencer (/dev/snd/seq).
#include "JavoTestSupport.h"

#include "core/Javo/JuceJavoDevices.h"

#include <juce_events/juce_events.h>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <thread>

using namespace javotest;

namespace {

// The real MIDI ports; the audio device is taken as present.
class SequencerDevices final : public IJavoDevices {
public:
    AudioDeviceNames audioDeviceNames() override { return {{"Quorvane Javo"}, {"Quorvane Javo"}}; }
    std::vector<MidiPortInfo> midiInputs() override { return real.midiInputs(); }
    std::vector<MidiPortInfo> midiOutputs() override { return real.midiOutputs(); }
    std::unique_ptr<IMidiInputPort> openInput(const std::string& id, IMidiBytesReceiver& r) override
    {
        return real.openInput(id, r);
    }
    std::unique_ptr<IMidiOutputPort> openOutput(const std::string& id) override { return real.openOutput(id); }

private:
    JuceJavoDevices real;
};

// The controller's end: sends system-exclusive packets to its subscribers
// and collects those written to it.
class VirtualController {
public:
    explicit VirtualController(snd_seq_t* seq) : seq(seq)
    {
        snd_seq_set_client_name(seq, "Quorvane Javo");
        port = snd_seq_create_simple_port(seq, "Quorvane Javo MIDI 1",
                                          SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ |
                                              SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_HARDWARE);
        snd_seq_nonblock(seq, 1);
    }
    ~VirtualController() { snd_seq_close(seq); }

    void send(const Bytes& bytes)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_seq_ev_set_source(&event, port);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_ev_set_sysex(&event, static_cast<unsigned>(bytes.size()), const_cast<std::uint8_t*>(bytes.data()));
        snd_seq_event_output_direct(seq, &event);
    }

    // The next whole system-exclusive message written to the port; empty
    // after five seconds.
    Bytes receive()
    {
        Bytes message;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            snd_seq_event_t* event = nullptr;
            if (snd_seq_event_input(seq, &event) < 0 || event == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (event->type != SND_SEQ_EVENT_SYSEX)
                continue;
            const auto* data = static_cast<const std::uint8_t*>(event->data.ext.ptr);
            message.insert(message.end(), data, data + event->data.ext.len);
            if (!message.empty() && message.back() == 0xF7)
                return message;
        }
        return {};
    }

    snd_seq_t* seq;
    int port = -1;
};

} // namespace

TEST(JavoAlsaSequencer, AVirtualControllerCarriesASetAndAReportThroughTheRealPorts)
{
    snd_seq_t* seq = nullptr;
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0 || seq == nullptr)
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq): the exchange through real ports is "
                        "not checked here";
    VirtualController controller(seq);
    ASSERT_GE(controller.port, 0);
    juce::ScopedJuceInitialiser_GUI juce;

    SequencerDevices devices;
    RecordingListener listener;
    {
        JavoConnectionHandler handler(devices);
        handler.setConnectionListener(&listener);
        handler.commandHandler().impl().setCommandListener(&listener);
        handler.timerCallback();
        ASSERT_GE(handler.inputPortIndex(), 0) << "the controller's ports were not found by their client name";
        EXPECT_EQ(listener.take(), std::vector<std::string>{"connected"});

        qvsysex::setCurrentSequenceForTesting(0);
        handler.commandHandler().impl().SetDeviceValue(qvsysex::CommandCategory::InputGain, 64);
        EXPECT_EQ(controller.receive(), packet({0xF0, 0x15, 0x00, 0x10, 0x1A, 0x01, 0x00, 0x40}));

        controller.send(packet({0xF0, 0x15, 0x00, 0x50, 0x6B, 0x01, 0x05, 0x2A}));
        EXPECT_EQ(controller.receive(), packet({0xF0, 0x15, 0x00, 0x30, 0x36, 0x00, 0x05}));
        EXPECT_EQ(listener.take(), std::vector<std::string>{"inputGain=42"});
    }
}
