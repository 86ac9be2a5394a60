#include "host/returned_host_string.h"

#include "host/host.h"

ReturnedHostString::ReturnedHostString() { Host().text->TextConstruct(&text_); }
