#include "hostsim/files.h"

#include <cstdio>

#include "hostsim/platform.h"

namespace hostsim {

bool ReadWholeFile(const std::string& path, size_t maxBytes, std::vector<uint8_t>* bytes) {
  uint64_t size = 0;
  if (!platform::RegularFileSize(path, &size) || size > maxBytes) return false;
  std::FILE* file = platform::OpenForReading(path);
  if (file == nullptr) return false;
  bytes->assign(size_t(size), 0);
  size_t read = bytes->empty() ? 0 : std::fread(bytes->data(), 1, bytes->size(), file);
  // One more byte would mean the file grew since stat: refuse it too.
  bool complete = read == bytes->size() && std::fgetc(file) == EOF && !std::ferror(file);
  std::fclose(file);
  return complete;
}

}  // namespace hostsim
