#pragma once
// Registration of the device backends that live in device/: "tty:PATH[?vid=..&pid=..]", "ftdi:[SERIAL]" and
// "auto" (a tty bound to ftdi_sio, else an FTDI device no kernel driver holds). The virtual unit registers
// "sim" itself (unit/SimBackend.h).

void registerLinkBackends();
