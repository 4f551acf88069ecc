// Files in the current directory, for the snapshot writer: a seam so that the
// write-failure fault can make writes fail, and so that no half-written file
// ever stands under a snapshot's name.
#pragma once

#include <cstddef>

namespace pc {

struct DosFile;

enum class NameLookup { Absent, Present, Unknown };

// Whether a directory entry of that name exists (readable or not); Unknown
// when the folder cannot be searched, which proves nothing either way.
NameLookup file_lookup(const char* name);

// A new, empty temporary file in the current directory, created exclusively,
// that will become `final_name`; nullptr when the folder cannot be written.
DosFile* file_create_temporary(const char* final_name);

// Writes `count` blocks of `size` bytes; returns the number of complete
// blocks written. The write-failure fault makes every write report 0.
std::size_t file_write(const void* data, std::size_t size, std::size_t count, DosFile* f);

enum class CommitResult { Done, NameTaken, Failed };

// Flushes the file to disk, closes it and gives it `name` without replacing
// anything. On NameTaken the file stays open and temporary (commit again under
// another name, or discard it); on Failed it has been removed.
CommitResult file_commit(DosFile* f, const char* name);

// Closes and removes the temporary file.
void file_discard(DosFile* f);

// Removes the temporary files that a run killed outright (SIGKILL, a power
// cut) left in the current directory: those whose final name `is_ours`
// accepts and that no living process holds open for writing (each holds a
// lock on its own). Returns how many went.
int remove_stale_temporary_files(bool (*is_ours)(const char* final_name));

// Removes every temporary file still open (every writer's, not only the
// snapshots'). Async-signal-safe; the signal and exit registry calls it for
// every terminating signal.
void discard_all_temporary_files();

// Closes and removes every temporary file still open, as file_discard does.
// Called when the machine goes, so a run that ended in the middle of a save
// leaves nothing behind.
void close_all_temporary_files();

// Makes every terminating signal remove the temporary files before it ends
// the process as it would have (signals that were ignored stay ignored): the
// signal and exit registry's handlers (sys::install_signal_handlers).
void install_temporary_file_cleanup();

}  // namespace pc
