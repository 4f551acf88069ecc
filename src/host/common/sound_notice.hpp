// The one message for a run without a sound device, whichever host tried:
// "torbanix: no sound device (WHY); running silently", on standard error,
// said once however often it is asked for.
#pragma once

#include <string>

namespace host {

// `why` as the sound layer gives it ("no sound device (...)"); newlines
// become spaces.
void say_no_sound(std::string why);

}  // namespace host
