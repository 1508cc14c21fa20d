#!/usr/bin/env python3
"""An independent websocket server for the realtime client's tests, on Debian's
python3-websockets: serves one connection on 127.0.0.1 (wss with --cert and --key), pings it,
sends one notice, and once the client has closed writes what it saw as one JSON line. The first
line it writes is {"port": N}; it gives up after two minutes."""
import argparse
import asyncio
import json
import ssl

import websockets


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    done = asyncio.get_running_loop().create_future()

    async def handler(ws, path):
        report = {
            "path": path,
            "headers": [[name, value] for name, value in ws.request_headers.raw_items()],
            "subprotocol": ws.subprotocol,
        }
        await asyncio.wait_for(await ws.ping(), 60)
        report["pong"] = True
        await ws.send('{"type":"revision","revision":42}')
        await ws.wait_closed()
        report["close_code"] = ws.close_code
        report["close_reason"] = ws.close_reason
        if not done.done():
            done.set_result(report)

    async with websockets.serve(handler, "127.0.0.1", 0, ssl=context) as server:
        print(json.dumps({"port": server.sockets[0].getsockname()[1]}), flush=True)
        report = await asyncio.wait_for(done, 120)
    print(json.dumps(report), flush=True)


asyncio.run(main())
