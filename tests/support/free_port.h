#pragma once
// A loopback port where nothing listens: bound once to learn a free number, then closed, so a
// connection to it is refused at once.
namespace tessaloom::testing {

int unused_loopback_port();

}  // namespace tessaloom::testing
