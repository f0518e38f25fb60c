// libjpeg's Windows configuration leaves out its boolean type once <rpcndr.h> has declared one,
// as the framework's Windows headers do before its JPEG loader includes libjpeg inside a
// namespace of its own; the loader then finds no boolean there. Declare it first, with the type
// that both libjpeg and <rpcndr.h> give it.
#pragma once

#ifdef __RPCNDR_H__
typedef unsigned char boolean;
#endif

#include_next <jpeglib.h>
