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

# Páginas, menús, página USB y pantalla de inicio

:Main page
Página principal

:Main menu
Menú principal

:Set permanent timer
Ajustar crono permanente

:Touch Test
Prueba táctil

:Model menu
Menú del modelo

:Transmitter menu
Menú de la emisora

:USB
USB

:Debuglog
Registro de depuración

:Model setup
Configurar modelo

:Mixer
Mezclador

:Reverse
Inversión

:D/R & Exp
D/R y Expo

:Subtrim
Subtrim

:Travel adjust
Recorrido

:Throttle curves
Curvas de gas

:Pitch curves
Curvas de paso

:Throttle hold
Bloqueo de gas

:Gyro sense
Sensibilidad del giro

:Swash
Plato cíclico

:Fail-safe
Fail-safe

:Switch assignment
Asignar interruptores

:Timers
Temporizadores

:Telemetry config
Config. telemetría

:Trims
Trims

:Datalog
Registro de datos

:Main page config
Config. página principal

:Transmitter config
Config. emisora

:Channel monitor
Monitor de canales

:Telemetry monitor
Monitor de telemetría

:Range Test
Prueba de alcance

:Input monitor
Monitor de entradas

:Button monitor
Monitor de botones

:Scanner
Escáner

:Welcome
Bienvenido

:Select Language
Elegir idioma

:Ok
OK

:Cancel
Cancelar


:Telemetry
Telemetría

:is turned off
está desactivada

:is not supported
no es compatible

:Tavrin FW version:
Versión del firmware Tavrin:

:USB Filesystem is currently 
Sistema de archivos USB 

:On
Activado

:Off
Desactivado

:Press 'Ent' to turn USB Filesystem
Pulse 'Ent' para cambiar a

# Dialogs
:Safety
Seguridad
: is %d%%, safe value = %d%%\n
 está a %d%%, seguro = %d%%\n
:Binding
Emparejando
:Binding is in progress...\nMake sure model is on!\n\nPressing OK will NOT cancel binding procedure\nbut will allow full control of Tx.
Emparejamiento en curso...\n¡El modelo debe estar encendido!\n\nOK NO cancela el emparejamiento,\npero devuelve el control de la emisora.
:\n\nBinding will end in %d seconds...
\n\nEl emparejamiento acaba en %d segundos...
:Low Battery
Batería baja
:Critical battery level detected.\nSettings have been saved.\nAny future configuration settings\nwill NOT be saved.\n\nChange batteries now!
Nivel de batería crítico.\nSe han guardado los ajustes.\nLos cambios posteriores\nNO se guardarán.\n\n¡Cambie las baterías ahora!
:Module Error
Error de módulo
:Missing Modules:\n
Módulos que faltan:\n
:Standard Mixer
Mezclador estándar
:Model needs to be reset\nin order to switch to the standard mixer
Hay que reiniciar el modelo\npara pasar al mezclador estándar.
:Reset Permanent Timer?
¿Reiniciar temporizador?
:Do you really want\nto reset the\n permanent timer %d?
¿Seguro que desea\nreiniciar el\n temporizador permanente %d?
# Ajuste del modelo, subpáginas y lista de archivos
:File
Archivo
:Mixer GUI
Mezclador
:Model name
Nombre
:Model type
Tipo de modelo
:PPM In
Entrada PPM
:Protocol
Protocolo
:# Channels
Nº canales
:Tx power
Potencia
:Fixed ID
ID fijo
:Load...
Cargar...
:Copy To...
Copiar a...
:Template..
Plantilla..
:Reset
Reiniciar
:Icon
Icono
:Helicopter
Heli
:Airplane
Avión
:Multirotor
Multirrotor
:Channel
Canal
:Stick
Palanca
:Extend
Extendido
:Default
Defecto
:Re-Init
Reiniciar
:Bind
Vincular
:SwashType
Tipo plato
:ELE Inv
Inv. ELE
:AIL Inv
Inv. ALE
:COL Inv
Inv. COL
:ELE Mix
Mezcla ELE
:AIL Mix
Mezcla ALE
:COL Mix
Mezcla COL
:Normal
Normal
:Inverted
Invertido
:Trainer Cfg (Channel)
Entrenador (canal)
:Trainer Cfg (Stick)
Entrenador (palanca)
:PPMIn Cfg (Extend)
Entrada PPM (ext.)
:Num Channels
Nº canales
:Trainer Sw
Interr. entren.
:Center PW
Pulso central
:Delta PW
Pulso delta
:PPM%d
PPM%d
:Ch%d
C%d
:Load Model
Cargar modelo
:Save Model as...
Guardar modelo como...
:Load Model Template
Cargar plantilla
:Select Icon
Elegir icono
:Load Layout
Cargar diseño
: (unsaved)
 (sin guardar)
:Delta Wing
Ala delta
:Heli Flybarless
Heli sin barra
:Heli Standard
Heli estándar
:Move Up
Subir
:Move Down
Bajar
:Copy To
Copiar a
:Insert
Insertar
:Remove
Quitar
:New
Nuevo
:CYC
CIC
:COL
COL
:Src
Orig
:Curve
Curva
:Scale%s
Esc%s
:Offset
Desv.
:Switch1
Interr1
:Switch2
Interr2
:High-Rate
Alto
:Mid-Rate
Medio
:Low-Rate
Bajo
:Linked
Enlazado
:Mixers
Mezcl
:Page
Pág.
:Switch
Interr
:Mux
Modo
:Trim
Trim
:No Trim
Sin trim
:replace
reempl.
:mult
mult
:add
sumar
:max
máx
:min
mín
:delay
retardo
:Need %d free mixers, but only %d\nare available.\nNothing was changed.
Se necesitan %d mezcladores libres,\nsolo hay %d disponibles.\nNo se ha cambiado nada.
:Revert
Revertir
:Safe Val
Val. seg.
:Min Limit
Límite mín
:Max Limit
Límite máx
:Speed
Velocidad
:Reversed
Invertido
:Smooth
Suavizar
:Yes
Sí
:No
No
:Point
Punto
:Pos/Neg
Pos/Neg
:Value
Valor
:Symmetric
Simétr.
:Pos
Pos
:Neg
Neg

# Páginas del modelo: mezcla estándar, cronos, trims, telemetría, registro
:PIT
PASO
:Idle Up 1
Ralentí+ 1
:Idle Up 2
Ralentí+ 2
:Thr hold
Bloq. gas
:PIT Mix
Mezcla PASO
:Servo
Servo
:Fly mode
Modo vuelo
:D/R&Exp -AIL
D/R&Exp -ALE
:D/R&Exp -ELE
D/R&Exp -PROF
:D/R&Exp -RUD
D/R&Exp -DIR
:Hold position
Posición bloq.
:LIN
LIN
:AUX2
AUX2
:Mode
Modo
:Enabled
Activo
:L
B
:M
M
:H
A
:Manual
Manual
:Auto
Auto
:Timer%d
Crono%d
:Reset sw
Int. reinic.
:Start
Inicio
:Control
Control
:stopwatch
cronómetro
:stop-prop
crono-prop
:countdown
cuenta atrás
:cntdn-prop
cta-prop
:permanent
permanente
:Set to
Fijar
:actual value
valor actual
:value to add or set
valor a sumar o fijar
:Hour
Hora
:Minute
Minuto
:Second
Segundo
:Add
Sumar
:Set
Fijar
:resulting value
valor resultante
:Input
Entrada
:Trim -
Trim -
:Trim +
Trim +
:Trim Step
Paso trim
:Momentary
Pulsador
:Toggle
Conmutar
:On/Off
Sí/No
:Alarm
Alarma
:Enable
Activar
:Sample Rate
Frecuencia
:%d bytes left
%d bytes libres
:Select
Elegir
:All
Todos

:Generic settings
General
:Language
Idioma
:Stick mode
Modo sticks
:Touch screen
Pantalla
:Sticks
Sticks
:Change
Cambiar
:Calibrate
Calibrar
:Mode %d
Modo %d
:Buzzer settings
Zumbador
:Power On alarm
Alarma encend.
:Battery alarm
Alarma batería
:Alarm interval
Intervalo
:Buzz volume
Volumen
:Power-down alert
Aviso apagado
:LCD settings
Pantalla LCD
:Backlight
Brillo
:Dimmer time
Tiempo atenuar
:Dimmer target
Nivel atenuado
:Timer settings
Temporizadores
:Prealert time
Preaviso
:Prealert interval
Interv. preaviso
:Timeup interval
Interv. final
:Telemetry settings
Telemetría
:Temperature
Temperatura
:Length
Longitud
:Celsius
Celsius
:Fahren
Fahren
:Meter
Metro
:Foot
Pie
:Vibration settings
Vibración
:Vibration:
Vibración:
:Touch Calibrate
Calibrar pantalla
:Touch target %d
Toque objetivo %d
:Center all \nsticks and knobs\nthen press ENT
Centre todos los\nsticks y potenciómetros\ny pulse ENT
:Move sticks and knobs\nto max & min positions\nthen press ENT
Mueva sticks y potenciómetros\na ambos extremos\ny pulse ENT
:Calibration done.\n \nPress ENT.
Calibración terminada.\n \nPulse ENT.
:Calibration failed:
Calibración fallida:
:did not move both ways.\nThe old calibration is kept.\n \nPress ENT to try again.
no se movió en ambos sentidos.\nSe conserva la calibración anterior.\n \nPulse ENT para repetir.
:Touch to Lock
Toque para bloquear
:Touch to Unlock
Toque para desbloquear
:Turn On
Encender
:Turn Off
Apagar
:Peak
Pico
:Average
Media
:Att.: 0dB
Aten.: 0dB
:Att.: -20dB
Aten.: -20dB
:Start test
Iniciar prueba
:Stop test
Parar prueba
:Power reduced to
Potencia reducida a
:from
desde
:No range test possible.
Prueba de alcance imposible.
:Page Config
Config. página
:Type
Tipo
:Template
Plantilla
:Load
Cargar
:Menu
Menú
:Model
Modelo
:Delete
Borrar
:Edit
Editar
:Small-box
Caja pequeña
:Big-box
Caja grande
:Bargraph
Barra
:V-trim
Trim V
:H-trim
Trim H
:The layout is full:\nat most %d elements.
La disposición está llena:\n%d elementos como máximo.
