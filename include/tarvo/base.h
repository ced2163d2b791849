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

#endif /* TARVO_BASE_H */
