#!/usr/bin/python3
"""Starts the local sources of the demo on free loopback ports (a live RTSP
camera, detector simulators, an HTTP snapshot source, an FTP server with
today's directory of snapshots), writes a camera list pointing at them and
opens the workstation on it. Everything started here stops when the
workstation closes, on Ctrl+C, or on SIGTERM.

    demo.py [--build DIR] [--screenshot FILE [--after SECONDS]] [workstation options...]
"""
import argparse
import datetime
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
from xml.sax.saxutils import quoteattr, escape

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

children = []


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex(("127.0.0.1", port)) == 0


def start(name, argv, port=None, timeout=15):
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
    children.append((name, process))
    if port is not None:
        deadline = time.monotonic() + timeout
        while not listening(port):
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{name} did not start on port {port}")
            time.sleep(0.1)
    return process


def stop_all():
    for _, process in reversed(children):
        if process.poll() is None:
            process.terminate()
    for _, process in reversed(children):
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
    children.clear()


class Snapshots(threading.Thread):
    """Writes a new snapshot every few seconds into today's FTP directory and
    as the HTTP source's single image."""

    def __init__(self, ftp_day_dir, http_file, period):
        super().__init__(daemon=True)
        self.ftp_day_dir = ftp_day_dir
        self.http_file = http_file
        self.period = period
        self.stopped = threading.Event()
        self.count = 0

    def make(self, when):
        name = when.strftime("snap_%H%M%S.jpg")
        target = os.path.join(self.ftp_day_dir, name)
        text = when.strftime("%Y-%m-%d %H\\:%M\\:%S")
        drawtext = (f"drawtext=fontfile={FONT}:text='{text}':x=20:y=20:fontsize=28:"
                    f"fontcolor=white:box=1:boxcolor=black@0.5")
        seed = self.count % 8
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                        "-i", f"testsrc2=size=640x480:rate=1:duration=1,hue=h={seed * 45}",
                        "-vf", drawtext, "-frames:v", "1", target],
                       check=False, timeout=20)
        self.count += 1
        if os.path.exists(target):
            shutil.copyfile(target, self.http_file + ".tmp")
            os.replace(self.http_file + ".tmp", self.http_file)

    def run(self):
        while not self.stopped.wait(self.period):
            self.make(datetime.datetime.now())


def camera_list(path, ports):
    rtsp = f"rtsp://127.0.0.1:{ports['rtsp']}/camera"
    http = f"http://127.0.0.1:{ports['http']}/snapshot.jpg"
    ftp = f"ftp://demo:demo@127.0.0.1:{ports['ftp']}/cams/1/yyyy-MM-dd/snap.jpg"
    cameras = [
        # name, type, lon, lat, angle, view angle, radius, extra attributes
        ("Central Avenue", 1, 37.6140, 55.7521, 90, 60, 260,
         {"url": rtsp, "image_url_template": http, "image_update_period": "5"}),
        ("Station Street plates", 2, 37.6120, 55.7440, 270, 40, 220, {"url": rtsp}),
        ("Ring Road detector", 3, 37.5860, 55.7560, 0, 50, 260, {"url": rtsp}),
        ("Harbour Road traffic stream", 4, 37.6370, 55.7650, 225, 70, 280,
         {"url": rtsp, "overlay_url": f"tcp://root:pass@127.0.0.1:{ports['ts']}/"}),
        ("Market Street CitiLog", 5, 37.5930, 55.7585, 180, 60, 260,
         {"url": rtsp, "overlay_url": f"tcp://127.0.0.1:{ports['citilog']}/"}),
        ("Mill River snapshots", 1, 37.6300, 55.7420, 45, 80, 220,
         {"url": rtsp, "image_url_template": ftp, "image_update_period": "10"}),
    ]
    lines = ["<VarkaNetwork>"]
    for name, kind, lon, lat, ang, view_ang, radius, extra in cameras:
        attributes = {"lon": f"{lon:.4f}", "lat": f"{lat:.4f}", "ang": str(ang), "type": str(kind),
                      "view_ang": str(view_ang), "view_radius": str(radius),
                      "rtsp_tcp": "true", **extra}
        text = " ".join(f"{key}={quoteattr(value)}" for key, value in attributes.items())
        lines.append(f"    <Cam {text}>{escape(name)}</Cam>")
    lines.append("</VarkaNetwork>")
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


def simulator(build):
    candidate = os.path.join(build, "sim", "ostrel-detector-sim")
    return candidate if os.access(candidate, os.X_OK) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--screenshot")
    parser.add_argument("--after", default="8")
    args, workstation_args = parser.parse_known_args()

    work = tempfile.mkdtemp(prefix="ostrel-demo-")
    ports = {name: free_port() for name in ("rtsp", "http", "ftp", "ts", "citilog")}

    def on_signal(signum, _frame):
        stop_all()
        shutil.rmtree(work, ignore_errors=True)
        sys.exit(128 + signum)

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    try:
        day = datetime.date.today().strftime("%Y-%m-%d")
        ftp_day = os.path.join(work, "ftp", "cams", "1", day)
        http_dir = os.path.join(work, "http")
        os.makedirs(ftp_day)
        os.makedirs(http_dir)
        snapshots = Snapshots(ftp_day, os.path.join(http_dir, "snapshot.jpg"), period=10)
        now = datetime.datetime.now()
        for minutes in (40, 30, 20, 10, 0):
            snapshots.make(now - datetime.timedelta(minutes=minutes))
        snapshots.start()

        start("camera", [PYTHON, os.path.join(ROOT, "sim", "rtsp-camera.py"), "--port",
                         str(ports["rtsp"]), "--name", "Demo camera"], ports["rtsp"])
        start("http", [PYTHON, "-m", "http.server", str(ports["http"]), "--bind", "127.0.0.1",
                       "--directory", http_dir], ports["http"])
        start("ftp", [PYTHON, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(ports["ftp"]),
                      "-d", os.path.join(work, "ftp"), "-u", "demo", "-P", "demo"], ports["ftp"])
        sim = simulator(args.build)
        if sim:
            common = ["--interval", "1500", "--ignore-stdin", "--max-seconds", "86400"]
            start("traffic-stream detector", [sim, "--protocol", "trafficstream", "--port",
                                              str(ports["ts"]), *common], ports["ts"])
            start("CitiLog detector", [sim, "--protocol", "citilog", "--port",
                                       str(ports["citilog"]), *common], ports["citilog"])

        cameras = os.path.join(work, "cameras.xml")
        camera_list(cameras, ports)
        command = [os.path.join(args.build, "host", "workstation"), "--list", cameras,
                   "--view-areas"]
        if args.screenshot:
            command += ["--screenshot", args.screenshot, "--after", args.after, "--size",
                        "1600x900", "--play", "Harbour Road traffic stream", "--play-on-map",
                        "Market Street CitiLog"]
        command += workstation_args
        print("camera list:", cameras, flush=True)
        return subprocess.call(command)
    finally:
        stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
