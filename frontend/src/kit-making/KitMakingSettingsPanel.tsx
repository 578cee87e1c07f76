// Drawn at the foot of the settings panel; stand-in until the generation tiers are built.
export function KitMakingSettingsPanel({ isLlmConnected }: { isLlmConnected: boolean }) {
  return (
    <section className="view-placeholder mt-6">
      <p className="section-label">KIT GENERATION</p>
      <p>{isLlmConnected ? "AI connected" : "AI setup"}</p>
    </section>
  );
}
