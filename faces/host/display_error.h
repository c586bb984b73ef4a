// What a face throws when it cannot show the PC's screen: no display to open a window on, a window
// system that refused the window, a terminal that is there but cannot be used.
#pragma once

#include <stdexcept>

namespace faces {

// what() says why, as one line for the user.
class DisplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace faces
