// The whole content of a stream, read from its start.
#pragma once

#include <objidl.h>

#include <string>

namespace soapkit {

std::string StreamBytes(IStream *stream);

}  // namespace soapkit
