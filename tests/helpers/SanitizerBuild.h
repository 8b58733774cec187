#pragma once

/** 1 when AddressSanitizer or ThreadSanitizer instruments this build (GCC's and clang's own
    ways of saying so), 0 otherwise. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VOLSNAP_SANITIZED 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VOLSNAP_SANITIZED 1
 #endif
#endif

#ifndef VOLSNAP_SANITIZED
 #define VOLSNAP_SANITIZED 0
#endif
