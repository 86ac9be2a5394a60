/*
 * Constructs empty host texts in place, including a ReturnedHostString's own storage.
 */
#include "host/returned_host_string.h"

#include "host/host.h"

HostString* ConstructEmptyText(HostString* storage) {
  Host().text->TextConstruct(storage);
  return storage;
}

ReturnedHostString::ReturnedHostString() { ConstructEmptyText(&text_); }
