/* libtarvo64 public interface: export macro and opaque handle types. */
#ifndef TARVO_BASE_H
#define TARVO_BASE_H

#if defined(TARVO_BUILDING_LIBRARY)
#define ZQ_API __attribute__((visibility("default")))
#else
#define ZQ_API
#endif

#ifdef __cplusplus
#define ZQ_EXTERN_C_BEGIN extern "C" {
#define ZQ_EXTERN_C_END }
#else
#define ZQ_EXTERN_C_BEGIN
#define ZQ_EXTERN_C_END
#endif

/* Opaque handles: a host only ever holds pointers to these. */
typedef struct ZQenv ZQenv;
typedef struct ZQmodel ZQmodel;

/* Sizes in bytes (terminating zero included) of the caller's buffers that
   the text outputs below fill; a smaller buffer may be overrun.
   ZQgetVersionInfo: version text and build text (the build text spans three
   lines and is longer than 100 characters); ZQgetErrorMessage: one message;
   ZQgetFileError: the failing line of the last file read;
   ZQgetParamMacroName, ZQgetParamShortDesc, ZQgetParamLongDesc: parameter
   texts; ZQgetLibArch: the platform text; ZQdateLocalTimeStamp: the stamp. */
#define ZQ_VERSION_TEXT_SIZE 64
#define ZQ_BUILD_TEXT_SIZE 256
#define ZQ_ERROR_TEXT_SIZE 256
#define ZQ_FILE_ERROR_TEXT_SIZE 1024
#define ZQ_PARAM_TEXT_SIZE 1024
#define ZQ_ARCH_TEXT_SIZE 64
#define ZQ_TIMESTAMP_TEXT_SIZE 40

#endif /* TARVO_BASE_H */
