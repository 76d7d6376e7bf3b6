// The core's own texts (job error texts and the like) are written in this source as UTF-8, while
// every text the core hands on is GBK (code page 936), like the server texts beside them.
// GbkText gives the GBK form of such a text, converted once and kept for the life of the process
// (one copy per distinct text), so a caller may keep the pointer. Meant for the program's own
// literals: outside text is converted where it comes in.
#pragma once

const char* GbkText(const char* utf8);
