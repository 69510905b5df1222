#ifndef EMU_TELEMPANEL_H
#define EMU_TELEMPANEL_H

// A second window that stands in for a receiver: the user types raw values for the telemetry
// set of the current protocol (and the GPS values) and switches "Receiver present" on and off.
// While the receiver is present the typed values are stored into Telemetry and marked updated
// ten times a second, as a protocol does with what it receives; switched off, nothing arrives
// and the values go stale by the firmware's own freshness rules.
//
//   TELEMPANEL_Init    build the (hidden) window, placed at beside_x, beside_y of the desktop
//   TELEMPANEL_Toggle  show or hide it
//   TELEMPANEL_Active  whether the panel was opened: from then on it is the only receiver, and
//                      the protocols stop making up telemetry of their own
//   TELEMPANEL_Print   the panel's values on standard output, one per line, once it was shown

void TELEMPANEL_Init(int beside_x, int beside_y);
void TELEMPANEL_Toggle(void);
int TELEMPANEL_Active(void);
void TELEMPANEL_Print(void);

#endif
