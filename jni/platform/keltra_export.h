/*
 * The library is built with hidden visibility; what it exports carries this.
 */
#ifndef KELTRA_PLATFORM_KELTRA_EXPORT_H
#define KELTRA_PLATFORM_KELTRA_EXPORT_H

#define KELTRA_EXPORT __attribute__((visibility("default")))

#endif  // KELTRA_PLATFORM_KELTRA_EXPORT_H
