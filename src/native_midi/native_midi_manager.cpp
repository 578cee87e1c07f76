/*
 * Carries MIDI input from the ports to two outlets, a short ring for polling and a broadcast for
 * streams. restart_listening replaces the set of connections, and each connection hands its
 * messages to on_message, which decodes and stamps them and passes them to store_and_publish. The
 * ring and the broadcast are held by shared pointers, so replacing connections leaves stored
 * events and subscribed streams in place.
 */
#include "native_midi/native_midi_manager.h"

#include <utility>

namespace tessaloom {

struct NativeMidiManager::CallbackContext {
    std::string device_name;
    std::shared_ptr<RecentEvents> recent_events;
    std::shared_ptr<EventBroadcast<NativeMidiEvent>> event_sender;
};

// The client is declared last so it is destroyed first: no callback can run once the context
// goes away.
struct NativeMidiManager::Connection {
    // Kept on the heap because connect receives its raw address; moving the Connection pointer
    // into the vector does not change it.
    std::unique_ptr<CallbackContext> context;
    std::unique_ptr<platform::MidiInputClient> client;
};

namespace {

void store_and_publish(const NativeMidiEvent& event, std::deque<NativeMidiEvent>& ring, std::mutex& ring_mutex,
                       EventBroadcast<NativeMidiEvent>& sender) {
    {
        // The ring lock ends with this block, before send takes the broadcast's locks, so the two
        // are not nested.
        std::lock_guard lock(ring_mutex);
        while (ring.size() >= NativeMidiManager::recent_capacity) ring.pop_front();
        ring.push_back(event);
    }
    // Without an open stream nobody receives it; it stays in the ring for polling.
    sender.send(event);
}

}  // namespace

// The body runs after every member is initialised, which restart_listening relies on. Its result
// is dropped: a failure leaves an empty connection list, and a later restart can try again.
NativeMidiManager::NativeMidiManager(platform::MidiServiceChoice services)
    : services_(services),
      event_sender_(std::make_shared<EventBroadcast<NativeMidiEvent>>(stream_backlog)),
      recent_events_(std::make_shared<RecentEvents>()) {
    (void)restart_listening("all");
}

NativeMidiManager::~NativeMidiManager() {
    std::lock_guard lock(connections_mutex_);
    connections_.clear();
}

void NativeMidiManager::on_message(const unsigned char* bytes, std::size_t size, void* context) {
    auto* target = static_cast<CallbackContext*>(context);
    auto event = midi::decode_message(bytes, size, target->device_name, midi::wall_clock_ms());
    if (!event) return;
    store_and_publish(*event, target->recent_events->events, target->recent_events->mutex, *target->event_sender);
}

// Takes the same path as a real connection, through a temporary context; that works because
// on_message keeps no pointer to it after returning.
void NativeMidiManager::receive_message(const unsigned char* bytes, std::size_t size, const std::string& device_name) {
    CallbackContext context{device_name, recent_events_, event_sender_};
    on_message(bytes, size, &context);
}

std::vector<NativeMidiDevice> NativeMidiManager::list_devices() const {
    std::vector<NativeMidiDevice> devices;
    auto client = platform::MidiInputClient::open("Tessaloom Query", services_);
    if (!client.ok()) return devices;
    auto& query = *client.value();
    const std::size_t count = query.port_count();
    for (std::size_t index = 0; index < count; ++index) {
        NativeMidiDevice device;
        device.id = std::to_string(index);
        device.name = midi::device_port_name(index, query.port_name(index));
        device.manufacturer = midi::manufacturer_label(device.name);
        device.is_connected = true;
        devices.push_back(std::move(device));
    }
    return devices;
}

std::string NativeMidiManager::get_active_filter() const {
    std::lock_guard lock(filter_mutex_);
    return active_filter_;
}

Result<std::size_t> NativeMidiManager::restart_listening(const std::string& filter) {
    std::lock_guard lock(connections_mutex_);
    // Every old connection closes first, also those the new filter selects again.
    connections_.clear();
    {
        std::lock_guard filter_lock(filter_mutex_);
        active_filter_ = filter;
    }

    auto opened = platform::MidiInputClient::open("Tessaloom Port Discovery", services_);
    if (!opened.ok()) return fail("Failed to create MIDI input: " + opened.error());
    auto& discovery = *opened.value();

    const midi::PortFilter port_filter(filter);
    const std::size_t count = discovery.port_count();
    for (std::size_t index = 0; index < count; ++index) {
        const std::string name = midi::connection_port_name(index, discovery.port_name(index));
        if (!port_filter.selects(index, name)) continue;
        // The new client opens on the service that discovery used, because index counts that
        // service's ports.
        auto client = platform::MidiInputClient::open_on(discovery.service(), "Tessaloom In " + std::to_string(index));
        if (!client) continue;
        auto connection = std::make_unique<Connection>();
        connection->context = std::make_unique<CallbackContext>(CallbackContext{name, recent_events_, event_sender_});
        connection->client = std::move(client);
        // Set before connect so that it applies from the first message.
        connection->client->ignore_timing_and_sensing();
        // The port's own name becomes the name of our input port, as other MIDI software shows it.
        if (!connection->client->connect(index, name, &NativeMidiManager::on_message, connection->context.get())) {
            // Leaving the iteration destroys the client and then its context; one port that fails
            // does not stop the others.
            continue;
        }
        connections_.push_back(std::move(connection));
    }
    // Zero is a success too: no port matched, or none could be connected.
    return connections_.size();
}

std::vector<NativeMidiEvent> NativeMidiManager::poll_events(std::uint64_t since) const {
    std::lock_guard lock(recent_events_->mutex);
    std::vector<NativeMidiEvent> events;
    for (const auto& event : recent_events_->events) {
        // The whole ring is checked, since the wall clock may be set back and stamps need not
        // rise. With since at 1000, an event stamped 1000 is left out and one stamped 1001 is
        // returned.
        if (event.timestamp_ms > since) events.push_back(event);
    }
    return events;
}

std::unique_ptr<NativeMidiManager::EventReceiver> NativeMidiManager::subscribe_events() {
    // The receiver shares ownership of the subscriber list, so it may outlive this manager.
    return event_sender_->subscribe(max_event_streams);
}

}  // namespace tessaloom
