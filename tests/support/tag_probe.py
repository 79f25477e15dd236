#!/usr/bin/env python3
"""Writes and reads the pictures and further tag fields of audio files with mutagen,
a reader independent of the program's own, for the tag tests.

  tag_probe.py write FILE IMAGE   adds a front cover (IMAGE's bytes), a back cover and
                                  the further fields below, in FILE's own tag format
  tag_probe.py read FILE          prints {"pictures": [...], "fields": {...}} as JSON,
                                  fields named as TagLib names them
  tag_probe.py rawtitle FILE HEX  gives FILE a title of exactly HEX's bytes, damaged or not:
                                  an ID3v2.3 TIT2 frame's body (its encoding byte first) in
                                  an MP3, the TITLE value of a FLAC or Ogg Vorbis comment
  tag_probe.py many FILE COUNT    gives an MP3 COUNT ID3v2 TXXX frames of distinct names
"""
import json
import sys

import mutagen
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import Picture
from mutagen.id3 import (APIC, COMM, ID3, TBPM, TCOM, TCOP, TENC, TIT2, TLEN, TPE1, TPE2, TPOS,
                         TXXX, USLT)
from mutagen.flac import FLAC
from mutagen.mp3 import MP3
from mutagen.mp4 import MP4
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis
from mutagen.wave import WAVE
import base64
import struct

# The further fields every source gets, by TagLib's names.
FIELDS = {
    "ALBUMARTIST": "Various Ärtists",
    "COMPOSER": "Comp Oser",
    "DISCNUMBER": "2/3",
    "BPM": "128",
    "LYRICS": "la la la\nsecond line",
    "COPYRIGHT": "2024 Someone",
    "MUSICBRAINZ_ALBUMID": "0b4e8e9c-1f6c-4a5e-9d3e-2b7c6a1f0e11",
    "ENCODEDBY": "Some Encoder",
    "REPLAYGAIN_TRACK_GAIN": "-7.50 dB",
    "REPLAYGAIN_TRACK_PEAK": "0.988",
}

# Fields ID3v2.3 has no frame for, given only to the Vorbis and ASF sources.
NEWER_FIELDS = {"ARTISTSORT": "Lights, Northern", "MOOD": "Calm"}

ID3_TXXX = {"MUSICBRAINZ_ALBUMID": "MusicBrainz Album Id",
            "REPLAYGAIN_TRACK_GAIN": "REPLAYGAIN_TRACK_GAIN",
            "REPLAYGAIN_TRACK_PEAK": "REPLAYGAIN_TRACK_PEAK"}
ID3_FRAMES = {"TPE2": "ALBUMARTIST", "TCOM": "COMPOSER", "TPOS": "DISCNUMBER", "TBPM": "BPM",
              "TCOP": "COPYRIGHT", "TENC": "ENCODEDBY", "TLEN": "LENGTH", "TIT2": "TITLE",
              "TPE1": "ARTIST"}
ASF_NAMES = {"WM/AlbumArtist": "ALBUMARTIST", "WM/Composer": "COMPOSER", "WM/PartOfSet": "DISCNUMBER",
             "WM/BeatsPerMinute": "BPM", "WM/Lyrics": "LYRICS", "Copyright": "COPYRIGHT",
             "MusicBrainz/Album Id": "MUSICBRAINZ_ALBUMID", "WM/EncodedBy": "ENCODEDBY",
             "REPLAYGAIN_TRACK_GAIN": "REPLAYGAIN_TRACK_GAIN",
             "REPLAYGAIN_TRACK_PEAK": "REPLAYGAIN_TRACK_PEAK", "Title": "TITLE", "Author": "ARTIST",
             "Description": "COMMENT", "WM/ArtistSortOrder": "ARTISTSORT", "WM/Mood": "MOOD"}
MP4_NAMES = {"\xa9nam": "TITLE", "\xa9ART": "ARTIST", "aART": "ALBUMARTIST", "\xa9wrt": "COMPOSER",
             "\xa9lyr": "LYRICS", "cprt": "COPYRIGHT", "\xa9too": "ENCODEDBY", "tmpo": "BPM",
             "----:com.apple.iTunes:MusicBrainz Album Id": "MUSICBRAINZ_ALBUMID",
             "soar": "ARTISTSORT", "----:com.apple.iTunes:MOOD": "MOOD"}


def asf_picture(kind, mime, description, data):
    """A WM/Picture value: type, size, MIME and description as UTF-16 with NULs, data."""
    return (struct.pack("<bI", kind, len(data)) + (mime + "\0").encode("utf-16-le")
            + (description + "\0").encode("utf-16-le") + data)


def parse_asf_picture(value):
    kind, size = struct.unpack_from("<bI", value, 0)
    pos = 5
    texts = []
    for _ in range(2):
        end = pos
        while value[end:end + 2] != b"\0\0":
            end += 2
        texts.append(value[pos:end].decode("utf-16-le"))
        pos = end + 2
    return {"type": kind, "mime": texts[0], "description": texts[1], "bytes": len(value[pos:pos + size])}


def id3_frames(tags, image):
    tags.add(TIT2(encoding=3, text="Source Title"))
    tags.add(TPE1(encoding=3, text="Source Artist"))
    for frame_id, key in ID3_FRAMES.items():
        if key in FIELDS:
            tags.add(getattr(sys.modules["mutagen.id3"], frame_id)(encoding=1, text=FIELDS[key]))
    tags.add(TLEN(encoding=0, text="123456"))
    for key, desc in ID3_TXXX.items():
        tags.add(TXXX(encoding=1, desc=desc, text=FIELDS[key]))
    tags.add(USLT(encoding=1, lang="eng", desc="", text=FIELDS["LYRICS"]))
    tags.add(APIC(encoding=1, mime="image/png", type=4, desc="Back", data=image[::-1][:64]))
    tags.add(APIC(encoding=1, mime="image/png", type=3, desc="Cövèr", data=image))


def write(path, image_path):
    image = open(image_path, "rb").read()
    audio = mutagen.File(path)
    if isinstance(audio, (MP3, WAVE)):
        if audio.tags is None:
            audio.add_tags()
        id3_frames(audio.tags, image)
        if isinstance(audio, MP3):
            audio.save(v2_version=3)
        else:
            audio.save()
    elif isinstance(audio, OggVorbis):
        audio["TITLE"] = "Source Title"
        audio["ARTIST"] = "Source Artist"
        for key, value in list(FIELDS.items()) + list(NEWER_FIELDS.items()):
            audio[key] = value
        pictures = []
        for kind, desc, data in ((4, "Back", image[::-1][:64]), (3, "Cövèr", image)):
            p = Picture()
            p.type, p.mime, p.desc, p.data = kind, "image/png", desc, data
            pictures.append(base64.b64encode(p.write()).decode("ascii"))
        audio["METADATA_BLOCK_PICTURE"] = pictures
        audio.save()
    elif isinstance(audio, ASF):
        names = {v: k for k, v in ASF_NAMES.items()}
        audio["Title"] = "Source Title"
        audio["Author"] = "Source Artist"
        for key, value in list(FIELDS.items()) + list(NEWER_FIELDS.items()):
            audio[names[key]] = value
        audio["WM/Picture"] = [ASFByteArrayAttribute(asf_picture(4, "image/png", "Back", image[::-1][:64])),
                               ASFByteArrayAttribute(asf_picture(3, "image/png", "Cövèr", image))]
        audio.save()
    else:
        raise SystemExit("no tag format for " + path)


def read(path):
    audio = mutagen.File(path)
    pictures, fields = [], {}

    def add(key, value):
        fields.setdefault(key, []).append(str(value))

    if isinstance(audio, (MP3, WAVE)) and audio.tags is not None:
        for frame in audio.tags.values():
            if frame.FrameID == "APIC":
                pictures.append({"type": int(frame.type), "mime": frame.mime, "description": frame.desc,
                                 "bytes": len(frame.data)})
            elif frame.FrameID == "TXXX":
                add(frame.desc.upper().replace(" ", "_").replace("MUSICBRAINZ_ALBUM_ID", "MUSICBRAINZ_ALBUMID"),
                    frame.text[0])
            elif frame.FrameID == "USLT":
                add("LYRICS", frame.text)
            elif frame.FrameID in ID3_FRAMES:
                for text in frame.text:
                    add(ID3_FRAMES[frame.FrameID], text)
    elif isinstance(audio, FLAC):
        for p in audio.pictures:
            pictures.append({"type": int(p.type), "mime": p.mime, "description": p.desc, "bytes": len(p.data)})
        for key, value in (audio.tags or []):
            add(key.upper(), value)
    elif isinstance(audio, MP4):
        for key, values in (audio.tags or {}).items():
            if key == "covr":
                for i, art in enumerate(values):
                    mime = "image/png" if art.imageformat == art.FORMAT_PNG else "image/jpeg"
                    pictures.append({"type": 3 if i == 0 else 0, "mime": mime, "description": "",
                                     "bytes": len(bytes(art))})
            elif key == "disk":
                add("DISCNUMBER", "%d/%d" % values[0])
            else:
                for value in values:
                    if isinstance(value, bytes):
                        value = value.decode("utf-8")
                    add(MP4_NAMES.get(key, key.upper()), value)
    elif isinstance(audio, (OggVorbis, OggOpus)):
        for key, value in audio.tags:
            if key.upper() == "METADATA_BLOCK_PICTURE":
                p = Picture(base64.b64decode(value))
                pictures.append({"type": int(p.type), "mime": p.mime, "description": p.desc, "bytes": len(p.data)})
            else:
                add(key.upper(), value)
    elif isinstance(audio, ASF):
        for key, values in audio.tags.as_dict().items():
            for value in values:
                if key == "WM/Picture":
                    pictures.append(parse_asf_picture(value.value))
                else:
                    add(ASF_NAMES.get(key, key.upper()), value.value)
    print(json.dumps({"pictures": pictures, "fields": fields}, ensure_ascii=False))


def vorbis_comment(title):
    entry = b"TITLE=" + title
    return struct.pack("<I", 6) + b"vendor" + struct.pack("<II", 1, len(entry)) + entry


def raw_title(path, title):
    data = open(path, "rb").read()
    if data.startswith(b"fLaC"):
        # Every block but the comment and padding, then the new comment as the last.
        pos, blocks = 4, []
        while True:
            kind, size = data[pos] & 0x7F, int.from_bytes(data[pos + 1:pos + 4], "big")
            if kind not in (1, 4):
                blocks.append((kind, data[pos + 4:pos + 4 + size]))
            last = data[pos] & 0x80
            pos += 4 + size
            if last:
                break
        blocks.append((4, vorbis_comment(title)))
        out = b"fLaC"
        for i, (kind, body) in enumerate(blocks):
            out += bytes([kind | (0x80 if i == len(blocks) - 1 else 0)]) + len(body).to_bytes(3, "big") + body
        open(path, "wb").write(out + data[pos:])
    elif data.startswith(b"OggS"):
        # A title of the same length is saved by mutagen, then its bytes are swapped in
        # and the page's checksum made again.
        from mutagen.ogg import OggPage
        audio = OggVorbis(path)
        stand_in = b"\x01" * len(title)
        audio["TITLE"] = stand_in.decode("ascii")
        audio.save()
        with open(path, "rb") as f:
            pages = []
            while True:
                try:
                    pages.append(OggPage(f))
                except EOFError:
                    break
        for page in pages:
            page.packets = [packet.replace(b"TITLE=" + stand_in, b"TITLE=" + title) for packet in page.packets]
        open(path, "wb").write(b"".join(page.write() for page in pages))
    else:
        frame = b"TIT2" + struct.pack(">I", len(title)) + b"\0\0" + title
        size = len(frame)
        synchsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
        open(path, "wb").write(b"ID3\x03\0\0" + synchsafe + frame + data)


def many(path, count):
    tags = ID3()
    tags.add(TIT2(encoding=3, text="Many"))
    for i in range(count):
        tags.add(TXXX(encoding=3, desc="FIELD%d" % i, text="value %d" % i))
    tags.save(path, v2_version=3)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "rawtitle":
        raw_title(sys.argv[2], bytes.fromhex(sys.argv[3]))
    elif sys.argv[1] == "many":
        many(sys.argv[2], int(sys.argv[3]))
    else:
        read(sys.argv[2])
