Español
# Textos en español del firmware Tavrin. Una línea que empieza por dos puntos: el texto en inglés; la línea siguiente: su traducción.

:Save
Guardar

:Exit
Salir

:1-to-1
1:1

:Fixed
Fijo

:Min/Max
Mín/Máx

:Zero/Max
Cero/Máx

:ABSVAL
Val. abs.

:EXPO %d
EXPO %d

:Deadband
Zona muerta

:3 Point
3 puntos

:5 Point
5 puntos

:7 Point
7 puntos

:9 Point
9 puntos

:11 Point
11 puntos

:13 Point
13 puntos

:Unknown
Desconocido

:None
Ninguno

:AIL
ALE

:ELE
PROF

:THR
GAS

:RUD
DIR

:RUD DR
DIR DR

:ELE DR
PROF DR

:AIL DR
ALE DR

:GEAR
TREN

:MIX
MIX

:FMODE
FASE

:Ch
Can

:Virt
Virt

:PPM
PPM

:TRIMLV-
TRIMIV-

:TRIMLV+
TRIMIV+

:TRIMRV-
TRIMDV-

:TRIMRV+
TRIMDV+

:TRIMLH-
TRIMIH-

:TRIMLH+
TRIMIH+

:TRIMRH-
TRIMDH-

:TRIMRH+
TRIMDH+

:TRIM_L-
TRIM_I-

:TRIM_L+
TRIM_I+

:TRIM_R-
TRIM_D-

:TRIM_R+
TRIM_D+

:Left
Izquierda

:Right
Derecha

:Down
Abajo

:Up
Arriba

:Enter
Intro

:Simple
Simple

:Expo&DR
Expo&DR

:Complex
Complejo

:Cyclic1
Cíclico1

:Cyclic2
Cíclico2

:Cyclic3
Cíclico3

:Advanced
Avanzado

:Standard
Estándar
