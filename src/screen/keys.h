#pragma once
// Polls the keyboard (or, the first time, the ZOLT variable) and applies the
// keys found. Returns 1 when keys were taken and every one was handled.
int checkinput();
