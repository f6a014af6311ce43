#pragma once
// The sysop's check (KALMO --check KALMO1.CFG): runs the configuration and drop-file
// steps of start-up as the door would, opens no port, shows no door screen, prints
// what the session record holds, one "Name: value" line per field, and exits 0.
[[noreturn]] void DoorCheck();
