#pragma once
// Stands in for the tape library mia's MSX and ZX Spectrum loaders call,
// which the pinned ares archive leaves out: the Super Famicom loads no tape,
// and this one decodes none.
enum TZXFileType { FileTypeUndetermined };

class TZXFile {
public:
    TZXFileType DecodeFile(const unsigned char *, int) { return FileTypeUndetermined; }
    void GenerateAudioData() {}
    int GetAudioBufferLengthInSamples() const { return 0; }
    int GetAudioBufferLength() const { return 0; }
    const signed char *GetAudioBufferPtr() const { return nullptr; }
};
