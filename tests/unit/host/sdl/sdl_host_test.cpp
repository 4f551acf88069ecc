// The window host on SDL's dummy drivers: no display and no sound card are
// needed (built with the window host only).
#ifdef TORBANIX_HAVE_SDL

#include "host/sdl/sdl_audio.hpp"
#include "host/sdl/sdl_host.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "pc/machine.hpp"

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class SdlHostOnDummyDrivers : public ::testing::Test {
 protected:
  ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
  host::HostOptions options_;
};

TEST_F(SdlHostOnDummyDrivers, InterruptEndsAWaitAtOnceWithStatusZero) {
  std::string error;
  std::unique_ptr<pc::Host> host = host::make_sdl_host(options_, &error);
  ASSERT_TRUE(host) << error;
  pc::Machine machine;
  machine.attach_host(host.get());
  // Ctrl+C in the terminal while the program waits for a key that never comes.
  std::raise(SIGINT);
  try {
    host->wait_for_key(machine);
    FAIL() << "the wait went on after the interrupt";
  } catch (const pc::ProgramExit& end) {
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(end.message.empty()) << end.message;  // the person asked to leave: no farewell
  }
  // The window runs on real time.
  EXPECT_FALSE(machine.clock().is_virtual());
  machine.attach_host(nullptr);
}

TEST_F(SdlHostOnDummyDrivers, InterruptDuringATimedWaitEndsItToo) {
  std::string error;
  std::unique_ptr<pc::Host> host = host::make_sdl_host(options_, &error);
  ASSERT_TRUE(host) << error;
  pc::Machine machine;
  machine.attach_host(host.get());
  std::raise(SIGTERM);
  EXPECT_THROW(host->wait(machine, 60'000), pc::ProgramExit);
  machine.attach_host(nullptr);
}

// The window asks the signal and exit registry for a stop request while it
// is open; once it is gone, SIGINT ends the process again.
TEST_F(SdlHostOnDummyDrivers, TheStopRequestGoesWithTheWindow) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      std::string error;
      std::unique_ptr<pc::Host> host = host::make_sdl_host(options_, &error);
      if (!host) _exit(10);
      std::raise(SIGINT);  // a stop request: the process goes on
    }
    std::raise(SIGINT);
    _exit(11);  // not reached: the interrupt ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

TEST(SdlHostWithoutDisplay, SaysSoInOneLine) {
  ScopedEnv video("SDL_VIDEODRIVER", "no-such-driver");
  ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  std::string error;
  EXPECT_EQ(host::make_sdl_host(host::HostOptions{}, &error), nullptr);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(SpeakerAudioDevice, OpensOnTheDummyDriverAndTakesTones) {
  ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  std::string error;
  std::unique_ptr<host::SpeakerAudio> speaker = host::SpeakerAudio::open(&error);
  ASSERT_TRUE(speaker) << error;
  speaker->set_tone(440);
  speaker->set_tone(0);
  speaker->set_tone(40);
  // Closed with a tone sounding: it fades out first; nothing hangs.
}

TEST(SpeakerAudioDevice, WithoutOneSaysSoInOneLine) {
  ScopedEnv audio("SDL_AUDIODRIVER", "no-such-driver");
  std::string error;
  EXPECT_EQ(host::SpeakerAudio::open(&error), nullptr);
  EXPECT_NE(error.find("no sound device"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace

#endif  // TORBANIX_HAVE_SDL
