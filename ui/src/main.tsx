import { StrictMode, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { errorText, invoke } from "./api";

function App() {
  const [status, setStatus] = useState<string>("…");
  useEffect(() => {
    invoke<unknown>("status").then(
      (answer) => setStatus(JSON.stringify(answer)),
      (error) => setStatus(errorText(error)),
    );
  }, []);
  return (
    <main>
      <h1>Quivermarsh</h1>
      <p id="status">{status}</p>
    </main>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
