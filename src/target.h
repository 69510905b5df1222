#ifndef TARGET_H
#define TARGET_H

// Services the transmitter hardware provides to the firmware. Each host (the desktop emulator,
// the simulated host of the tests) implements every function declared here.

#include <stdio.h>
#include <stdint.h>

#define FILESYSTEM_ROOT "filesystem/zarn8"

struct mcu_pin {
    uint32_t port;
    uint16_t pin;
};

struct touch {
    uint16_t x;
    uint16_t y;
    uint16_t z1;
    uint16_t z2;
};

enum DrawDir {
    DRAW_NWSE, // top-down rows
    DRAW_SWNE, // bottom-up rows
};

// Clock and tick source
void CLOCK_Init(void);
uint32_t CLOCK_getms(void);
void CLOCK_SetMsecCallback(int cb, uint32_t msec);
void CLOCK_ClearMsecCallback(int cb);
void CLOCK_StartTimer(unsigned us, uint16_t (*cb)(void));
void CLOCK_StopTimer(void);
void CLOCK_StartWatchdog(void);
void CLOCK_ResetWatchdog(void);

// Power
void PWR_Init(void);
int PWR_CheckPowerSwitch(void);
void PWR_Sleep(void);
[[noreturn]] void PWR_Shutdown(void);
unsigned PWR_ReadVoltage(void);
void PWR_JumpToProgrammer(void);

// Real-time clock: seconds since 2012-01-01 00:00:00 UTC
void RTC_Init(void);
uint32_t RTC_GetValue(void);
void RTC_SetValue(uint32_t value);

// Buzzer
void SOUND_Init(void);
void SOUND_SetFrequency(unsigned freq, unsigned volume);
void SOUND_Start(unsigned msec, uint16_t (*next_note_cb)(void));
void SOUND_StartWithoutVibrating(unsigned msec, uint16_t (*next_note_cb)(void));
void SOUND_Stop(void);

// Screen
void LCD_Init(void);
void LCD_DrawStart(unsigned x0, unsigned y0, unsigned x1, unsigned y1, enum DrawDir dir);
void LCD_DrawPixel(unsigned int color);
void LCD_DrawPixelXY(unsigned int x, unsigned int y, unsigned int color);
// The same as count calls of LCD_DrawPixel, with the colours given or all the same.
void LCD_DrawPixels(const uint16_t *colors, unsigned count);
void LCD_FillPixels(unsigned int color, unsigned count);
void LCD_DrawStop(void);
void LCD_ForceUpdate(void);
void LCD_Contrast(unsigned contrast);
void BACKLIGHT_Init(void);
void BACKLIGHT_Brightness(unsigned brightness);

// Sticks, switches, buttons and touch panel
void CHAN_Init(void);
int32_t CHAN_ReadInput(int channel);
int32_t CHAN_ReadRawInput(int channel);
void Initialize_ButtonMatrix(void);
uint32_t ScanButtons(void);
void SPITouch_Init(void);
int SPITouch_IRQ(void);
struct touch SPITouch_GetCoords(void);
void SPITouch_Calibrate(int32_t xscale, int32_t yscale, int32_t xoffset, int32_t yoffset);

// Radio bus and transceiver modules
void SPI_ProtoInit(void);
uint8_t PROTOSPI_xfer(uint8_t byte);
uint8_t PROTOSPI_read3wire(void);
// 1 when no receiver is on air behind the bus (the desktop: a loop-back and emulated chips);
// protocols then make up the telemetry a receiver would send.
int SPI_ProtoLoopback(void);
int SPI_ConfigSwitch(unsigned csn_high, unsigned csn_low);
int SPI_ProtoGetPinConfig(int module, int state);
void SPI_AVRProgramInit(void);
int CYRF_Reset(void);
void MCU_InitModules(void);
int MCU_SetPin(struct mcu_pin *port, const char *name);
const char *MCU_GetPinName(char *str, struct mcu_pin *port);
// Drive a module's select line: low selects the chip for the bytes that follow.
void MCU_SetPinLow(const struct mcu_pin *pin);
void MCU_SetPinHigh(const struct mcu_pin *pin);

// Trainer port, PPM output, USB joystick, serial port
extern volatile uint8_t ppmSync;
extern volatile uint8_t ppmin_num_channels;
extern volatile int32_t ppmChannels[8];
void PPM_Enable(unsigned low_time, volatile uint16_t *pulses);
void PWM_Initialize(void);
void PWM_Stop(void);
void PPMin_TIM_Init(void);
void PPMin_Start(void);
void PPMin_Stop(void);
void HID_Enable(void);
void HID_Disable(void);
void HID_Write(const int8_t *data, int len);
void USB_Enable(unsigned type, unsigned use_interrupt);
void USB_Disable(void);
void UART_Initialize(void);
void UART_SetDataRate(uint32_t bps);
uint8_t UART_Send(uint8_t *data, uint16_t len);

// Video receiver and vibration motor (absent on the desktop)
void VIDEO_SetChannel(int ch);
void VIDEO_Enable(int on);
void VIDEO_Brightness(int brightness);
void VIDEO_Contrast(int contrast);
void VIBRATINGMOTOR_Init(void);
void VIBRATINGMOTOR_Start(void);
void VIBRATINGMOTOR_Stop(void);

// Flash and identity
void SPIFlash_Init(void);
void SPI_FlashBlockWriteEnable(unsigned enable);
uint32_t SPIFlash_ReadID(void);
uint32_t ReadFlashID(void);
void TxName(uint8_t *var, int len);
void MCU_SerialNumber(uint8_t *var, int len);
void init_err_handler(void);

// File system: a directory tree; paths are relative to its root once mounted
int FS_Mount(void *FAT, const char *drive);
int FS_OpenDir(const char *path);
int FS_ReadDir(char *path);
void FS_CloseDir(void);
void fempty(FILE *fh);
// Ends a save written to temp: the data on the disk, then renamed over path, the rename on the
// disk too. 0 on failure, errno telling why; the temporary file is then removed.
int FS_CommitFile(FILE *fh, const char *temp, const char *path);

// Console
void printstr(char *ptr, int len);
void _usleep(uint32_t usec);

#endif
