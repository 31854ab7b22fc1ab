import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { AppShell } from "./frame/AppShell";
import { DynamicIslandLayer, DynamicIslandProvider } from "./island/DynamicIsland";
import "./styles.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <DynamicIslandProvider>
      <AppShell />
      <DynamicIslandLayer />
    </DynamicIslandProvider>
  </StrictMode>,
);
