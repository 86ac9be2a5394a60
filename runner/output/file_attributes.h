// The metadata a replaced file keeps beyond its owner, group and mode: its
// access ACL (system.posix_acl_access) and every user.* extended attribute,
// copied as opaque values with the C library's xattr calls (an ACL is never
// parsed). Other namespaces (security.*, trusted.*) belong to the system
// and are left to it.
#pragma once

#include <string>

namespace runner {

// Gives the file open as to the access ACL and user.* attributes of the file
// at from, after its mode was set (setting an ACL sets the mode's group bits
// to the ACL's mask). An ACL that to inherited from its folder's default ACL
// is removed when from has none, so that to grants no one more than from
// did. Returns "" when done, else why not (the attribute's name and the
// system's reason).
std::string CopyAccessAttributes(const std::string& from, int to);

}  // namespace runner
