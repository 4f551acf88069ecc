#include "host/common/config_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {

namespace {

// A configuration file is a few lines; anything past this is not one.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string default_config_path(const char* xdg_config_home, const char* home) {
  // XDG rules: a relative XDG_CONFIG_HOME is ignored, as if it were unset.
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
    return std::string(xdg_config_home) + "/torbanix/torbanix.conf";
  if (home != nullptr && home[0] != '\0')
    return std::string(home) + "/.config/torbanix/torbanix.conf";
  return "";
}

bool read_config_file(const std::string& path, bool must_exist, std::vector<ConfigArgument>* out,
                      std::string* error) {
  // The default file counts only where it can be seen: a home folder that
  // another user may not search (sudo -u) holds none for them.
  struct stat st {};
  if (!must_exist && ::stat(path.c_str(), &st) != 0) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int err = errno;
    if (err == ENOENT && !must_exist) return true;
    *error = "cannot read the configuration file " + path + ": " + std::strerror(err);
    return false;
  }
  std::string text;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxConfigBytes) {
      *error = "the configuration file " + path + " is larger than 64 KiB, more than any is";
      return false;
    }
  }
  if (in.bad()) {
    // A folder opens but does not read.
    *error = "cannot read the configuration file " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    ConfigArgument argument{number, {}};
    const std::size_t blank = line.find_first_of(" \t");
    argument.words.push_back(line.substr(0, blank));
    if (blank != std::string::npos) argument.words.push_back(trimmed(line.substr(blank)));
    out->push_back(std::move(argument));
  }
  return true;
}

std::string pictures_folder(const char* xdg_pictures_dir, const std::string& config_home,
                            const char* home) {
  if (xdg_pictures_dir != nullptr && xdg_pictures_dir[0] == '/') return xdg_pictures_dir;
  if (config_home.empty()) return "";
  // Lines such as XDG_PICTURES_DIR="$HOME/Pictures": a path from $HOME or
  // an absolute one, in double quotes.
  std::ifstream in(config_home + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.compare(0, key.size(), key) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.compare(0, 5, "$HOME") == 0 && home != nullptr && home[0] == '/')
      value = home + value.substr(5);
    if (!value.empty() && value[0] == '/') return value;
  }
  return "";
}

std::string desktop_output_folder(const std::string& pictures, const char* home,
                                  std::string* error) {
  if (!pictures.empty() && is_folder(pictures)) {
    const std::string ours = pictures + "/TORBANIX";
    if (::mkdir(ours.c_str(), 0777) == 0 || (errno == EEXIST && is_folder(ours))) return ours;
  }
  if (home != nullptr && home[0] == '/' && is_folder(home)) return home;
  *error = "no folder for the pictures: neither the pictures folder nor the home folder is there";
  return "";
}

}  // namespace host
