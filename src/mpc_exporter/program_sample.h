#pragma once
// One entry of the list that the MPC program writers take, in pad order.
#include <string>

namespace tessaloom::mpc {

struct ProgramSample {
    std::string name;      // shown in the program, normally the exported file's stem
    std::string file;      // the exported file name inside the kit's sample folder
    std::string category;  // chooses the pad colour, the mute group and the layer variation
};

}  // namespace tessaloom::mpc
