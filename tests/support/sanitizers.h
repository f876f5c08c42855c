// Which sanitizer a test program is built with, for gcc and clang alike (clang 14
// has no __SANITIZE_ADDRESS__ or __SANITIZE_THREAD__, only __has_feature).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KORD4_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORD4_UNDER_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KORD4_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORD4_UNDER_TSAN 1
#endif
#endif
