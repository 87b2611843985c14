// Whether the tests are built with AddressSanitizer, which reserves more
// address space than any limit a test could set: GCC says so in a macro of
// its own, clang as a feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER
#endif
#endif
