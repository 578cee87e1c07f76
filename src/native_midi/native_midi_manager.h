#pragma once
// The MIDI input monitor; filled in with the MIDI routes.
namespace tessaloom {

class NativeMidiManager {
public:
    NativeMidiManager() = default;
};

}  // namespace tessaloom
