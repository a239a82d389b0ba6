// Growth of the kernel's cumulative counters between two readings.
#pragma once

// Every counter is held in 64 bits on every build: a 64-bit kernel gives
// 32-bit programs 64-bit values, and a 32-bit kernel (or a 32-bit field of a
// 64-bit one) wraps its counters at 2^32.
constexpr unsigned long long counter_range = 1ULL << 32;

// Whether a counter that went from `then` down to `now` wrapped at `range`
// rather than being reset: both readings lie below the range, and the growth
// the wrap gives is under half the range (the counter fell by more than half
// of it). Any other drop is a reset, whose growth is not known.
constexpr bool counter_wrapped(unsigned long long now, unsigned long long then,
                               unsigned long long range = counter_range) {
    return now < then && then < range && now + (range - then) < range / 2;
}

// The reading `now` as a counter that never wraps would give it: lifted by the
// range across a wrap, as read otherwise. Growth is then `unwrapped - then`,
// and a reset still reads as a drop, for each section to treat as it documents.
constexpr unsigned long long counter_unwrapped(unsigned long long now, unsigned long long then,
                                               unsigned long long range = counter_range) {
    return counter_wrapped(now, then, range) ? now + range : now;
}
