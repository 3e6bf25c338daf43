#pragma once
// Registration of the device backends that live in link/: "tty:PATH[?vid=..&pid=..]" and "auto"
// (the first /dev/ttyUSB* bound to ftdi_sio). The virtual unit registers "sim" itself (unit/SimBackend.h).

void registerLinkBackends();
