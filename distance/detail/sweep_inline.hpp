// The sweep code is a tower of small templates that must fold into the one function
// built per instruction set (see sweep_dispatch.cpp): a helper left out of line would be
// compiled for the baseline instruction set only.
#pragma once

#if defined(__GNUC__)
#define TORT_ALWAYS_INLINE [[gnu::always_inline]] inline
#define TORT_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define TORT_ALWAYS_INLINE inline
#define TORT_ALWAYS_INLINE_LAMBDA
#endif
